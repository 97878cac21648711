// The job files that a machine selects by a number on its controller inputs,
// listed in <program>.EPR as "number,path" lines.
#pragma once

// Fills LinkSession().jobFileList from <program>.EPR when EXTPROG is set; leaves it as it is
// otherwise. A missing file leaves every entry empty, bad lines are passed over.
void ReadJobSelectionFile();
