G90.1
G0 X2 Y0
G2 X8 Y0 I5 J0
G91.1
G70
G1 X1 (c) Y2 ; c
/ comment
G1 X1 * c
M188 G1 X3 P1 R0.2
#INCL missing.nc
