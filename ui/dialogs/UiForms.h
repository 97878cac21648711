// The program's windows that exist at most once, each while it exists (null
// before it is made and after it is gone). Whoever makes, frees or forgets a
// window sets its field here; everyone else reads them through TheForms().
//
// The types are only named here: a window's own header says what it is.
#pragma once

class QWidget;
class TAboutBox;
class TFCameraForm2;
class TFileList;
class TFMakroOffsetXYZ;
class TFormLaserSchneidTest;
class TFormLaserTest;
class TFProfilSelect;
class Tjoycal;
class TKonturform;
class TKorvant;
class TManJoyPanel;
class TMessForm;
class TPlottenPanel;
class TPagesDlg;
class TPosInfo;
class TTeachinForm;
class Tuhrform;
class Twerkwaehlenform;

struct UiForms {
    // The single main window.
    TKorvant* KorvantForm = nullptr;
    // The parameter dialog, made once at start-up.
    TPagesDlg* PagesDlg = nullptr;
    // The machine-setup choice, made once at start-up.
    TFProfilSelect* FProfilSelect = nullptr;
    // The box while the main window's About command shows it.
    TAboutBox* AboutBox = nullptr;
    // The contour optimiser's dialog while it is open.
    TKonturform* Konturform = nullptr;
    // The camera view.
    TFCameraForm2* FCameraForm2 = nullptr;
    // The file list, made on its first use.
    TFileList* FileList = nullptr;
    // The job-run panel while it exists.
    TPlottenPanel* PlottenPanel = nullptr;
    TFMakroOffsetXYZ* FMakroOffsetXYZ = nullptr;
    Twerkwaehlenform* werkwaehlenform = nullptr;
    // The manual panel while one is open, its joystick panel and calibration.
    QWidget* ManuellPanel = nullptr;
    TManJoyPanel* ManJoyPanel = nullptr;
    Tjoycal* joycal = nullptr;
    // The position window while it is open; the stopwatch while it is shown.
    TPosInfo* PosInfo = nullptr;
    Tuhrform* uhrform = nullptr;
    TTeachinForm* TeachinForm = nullptr;
    TFormLaserTest* FormLaserTest = nullptr;
    TFormLaserSchneidTest* FormLaserSchneidTest = nullptr;
    TMessForm* MessForm = nullptr;
};

// The current root's windows.
UiForms& TheForms();
