// The one way errors reach the operator: ShowErrorMessage maps the code to its
// text, records it (operating log, settings store, error file of integration
// variant 6), shows the error box while MODE_ERROR_BOX is on the mode stack,
// and after the acknowledgement writes the protocol line.
#pragma once

#include <QString>

// `a`: a number shown by code 58 (the source line); `b`: a text shown by codes
// 7, 8 and 64 (the key or file name concerned). Returns after the box closed.
void ShowErrorMessage(int code, int a, const QString& b);
inline void ShowErrorMessage(int code, int a = 0, int /*b*/ = 0)
{
    ShowErrorMessage(code, a, QString());
}

struct LinkLoss {
    // Error 100 was reported: the live-status export leaves IsLive at 0 until the
    // next start-up check of the controller clears this.
    bool latched = false;
};
// The program's link-loss latch.
LinkLoss& TheLinkLoss();
// Error 100, and the main window's creation, latch the link loss; the start-up
// check that confirms the link releases it.
void LatchLinkLoss();
void ReleaseLinkLoss();

// The texts of an error as the reporter uses them.
struct ErrorTexts {
    QString log;       // operating log and protocol, with the "*** ERROR *** " prefix
    QString heading;   // heading of the box
    QString box;       // message line of the box
    QString protocol;  // protocol line after the box closed
};
ErrorTexts ErrorTextsFor(int code, int a, const QString& b);
