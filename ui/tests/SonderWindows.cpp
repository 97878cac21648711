#include "SonderWindows.h"

void InstallSonderWindows()
{
    SonderViews views;
    views.status = NewSteuerungWindow;
    SetSonderViews(views);
}
