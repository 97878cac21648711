G01 X1 Y2
(c)
;x
