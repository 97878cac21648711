IN;SP1;PU0,0;PD inf,5;PD 5,inf;PU;
