PDnan,5;PU;
