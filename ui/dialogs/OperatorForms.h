// The windows of the boxes that have a model of their own; the GUI seam picks
// one by the box's type.
#pragma once

class QDialog;
class TFahrMeldung;
class TFrage;
class TEMeldForm;
class TPasswortpanel;
class TWelcomeForm;
struct OperatorRequest;

QDialog* NewFrageForm(TFrage& question, OperatorRequest& request);
QDialog* NewFahrMeldungForm(TFahrMeldung& box);
QDialog* NewEMeldForm(TEMeldForm& box);
QDialog* NewPasswortpanelForm(TPasswortpanel& box);
QDialog* NewWelcomeForm(TWelcomeForm& box);
