/*
 * Fills a SonderViews with the four window factories and hands it to SetSonderViews().
 */
#include "SonderWindows.h"

void InstallSonderWindows()
{
    SonderViews views;
    views.status = NewSteuerungWindow;
    views.signalTest = NewSignaltestWindow;
    views.motorTest = NewMotortestWindow;
    views.ioTest = NewIoTestWindow;
    SetSonderViews(views);
}
