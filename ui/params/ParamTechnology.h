// The technology pages of the parameter dialog as data: the unbound labels
// and groups of their forms (and of the choice lists), which the dialog's
// plain-control table takes in.
#pragma once

#include <vector>

#include "PagesDlgTables.h"

class TPagesDlg;

const std::vector<PlainControlRow>& TechnologyPlainControls();
// The label and the macro page's controls the choice lists fill.
const std::vector<PlainControlRow>& ChoiceListPlainControls();
// Gives the unnamed tools among the first `count` the default name of the
// current language.
void NameUnnamedTools(TPagesDlg& dialog, int count);

// Sets the enabled state of every control of a named group of the technology
// pages (RotaryControls, …, GreyLevelControls); `keepBars` leaves the three
// grey-level bars as they are.
void EnableTechnologyGroup(TPagesDlg& dialog, const char* group, bool on, bool keepBars = false);
