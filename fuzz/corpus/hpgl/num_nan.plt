IN;SP1;PU0,0;PD nan,5;PD 5,nan;PU;
