IN;SP1;PU0,0;PD -nan(ind),5;PD 5,-nan(ind);PU;
