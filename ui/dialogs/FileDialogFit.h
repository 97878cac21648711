// Every file dialog of the program opens large enough to read: wide enough
// for the name and the size, type and date columns of its detail view, each
// column as wide as what it shows.
#pragma once

class QObject;

// Watches for file dialogs being shown while `owner` lives.
void InstallFileDialogFit(QObject* owner);
