// How the main window looks: the job-file filter, the tool-bar glyph sets, the
// hints in the current language, the screen scaling and what the job loader
// shows on the window.
#include "core/JobFile.h"
#include "Korvant.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "DataFormats.h"
#include "FormTexts.h"
#include "JobLoader.h"
#include "ParamTable.h"
#include "Startup.h"
#include "Texts.h"


namespace {

// The open dialog's groups in their order: the groups that span formats and
// the group of each built-in format (from its record). A stored group index
// must keep naming the same group, so the groups of formats added later follow
// the last of these, in the order of their numbers.
struct FilterPart {
    int id;                // section-1 text, 0: the format's
    const char* label;
    const char* patterns;
    int format;            // >= 0: the group of this format's record
};

// The first group holds every job file: these patterns and the patterns of
// any format added later that they miss.
constexpr const char* kAllJobFiles =
    "*.PLT;*.DIN;*.SMM;*.EXC;*.DRL;*.CNC;*.GC;*.OPT;*.AI;*.EPS;*.NCP;*.DXF;*.NC; "
    "*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS;*.KNC;*.KDT";

const FilterPart kFilterParts[] = {
    {118, "", kAllJobFiles, -1},
    {0, nullptr, nullptr, DATA_FORMAT_HPGL},
    {120, " (*.PLT,*.DXF,*.EPS,*.AI)", "*.PLT;*.DXF;*.EPS;*.AI;*.OPT", -1},
    {0, nullptr, nullptr, DATA_FORMAT_VECTOR},
    {0, nullptr, nullptr, DATA_FORMAT_KEYWORD_NC},
    {0, nullptr, nullptr, DATA_FORMAT_DXF},
    {0, nullptr, nullptr, DATA_FORMAT_DRILL_LZ},
    {0, nullptr, nullptr, DATA_FORMAT_NC},
    {126, " (*.*)", "*.*", -1},
    {0, nullptr, nullptr, DATA_FORMAT_DATAFILE},
};

struct FilterGroup {
    QString label;
    QString patterns;
};

FilterGroup GroupOfFormat(const DataFormatRecord& f)
{
    const FileDialogGroup& g = f.fileGroup;
    const QString text = g.textId > 0 ? GetText(1, g.textId) : QString::fromUtf8(f.caption);
    return {text + QString::fromLatin1(g.label), QString::fromLatin1(g.patterns)};
}

QList<FilterGroup> JobFileGroups()
{
    QList<FilterGroup> groups;
    QStringList listed;  // patterns of the format groups already there
    auto addFormat = [&](const DataFormatRecord& f) {
        const QString patterns = QString::fromLatin1(f.fileGroup.patterns);
        if (listed.contains(patterns))
            return;  // a group the format shares with another
        listed << patterns;
        groups << GroupOfFormat(f);
    };
    for (const FilterPart& part : kFilterParts) {
        if (part.format < 0)
            groups << FilterGroup{GetText(1, part.id) + QString::fromLatin1(part.label),
                                  QString::fromLatin1(part.patterns)};
        else if (const DataFormatRecord* f = FindDataFormat(part.format))
            addFormat(*f);
    }
    for (const DataFormatRecord& f : DataFormats())
        addFormat(f);

    // Every format's patterns are job files.
    QString& all = groups.first().patterns;
    QStringList known;
    for (const QString& p : all.split(QLatin1Char(';')))
        known << p.trimmed().toUpper();
    for (const QString& group : listed)
        for (const QString& p : group.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!known.contains(p.trimmed().toUpper())) {
                known << p.trimmed().toUpper();
                all += QLatin1Char(';') + p.trimmed();
            }
    return groups;
}

// The buttons with a glyph, and the resource each one shows.
struct GlyphRow {
    QToolButton* TKorvant::*button;
    const char* resource;
    bool negativeInSet2;  // set 2 inverts only these, and only while enabled
};

const GlyphRow kGlyphs[] = {
    {&TKorvant::ExitBtn, "BM_Beenden", false},
    {&TKorvant::EditBtn, "BM_Editor", false},
    {&TKorvant::HelpBtn, "BM_Hilfe", false},
    {&TKorvant::InfoBtn, "BM_Info", false},
    {&TKorvant::joystickbtn, "BM_Joystick", true},
    {&TKorvant::ManuellBtn, "BM_Manuell", false},
    {&TKorvant::FileOpenBtn, "BM_Oeffnen", false},
    {&TKorvant::ParameterBtn, "BM_Parameter", false},
    {&TKorvant::sbNullFahren, "BM_Posfahr0", false},
    {&TKorvant::sbParkPosition, "BM_PosfahrP", false},
    {&TKorvant::ProfilBtn, "BM_Profil", false},
    {&TKorvant::RefBtn, "BM_Referenz", false},
    {&TKorvant::Spannzangebtn, "BM_Spannzange", true},
    {&TKorvant::StartBtn, "BM_Start", true},
    {&TKorvant::werkwaehlenbtn, "BM_Werkzeug", false},
    {&TKorvant::CAMbtn, "BM_CAM", false},
    {&TKorvant::bMultipleZero, "BM_G54", false},
    {&TKorvant::sbActualFunction, "BM_Funktion", false},
};

// The program's glyph of a resource (ui/main/glyphs); a plain tile with the
// button's initial should a picture be missing.
QIcon Glyph(const QString& resource, const QString& caption)
{
    const QString file = QStringLiteral(":/main/") + resource + QStringLiteral(".png");
    if (QFile::exists(file))
        return QIcon(file);
    const bool negative = resource.endsWith(QLatin1String("_Neg"));
    QPixmap pixmap(24, 24);
    pixmap.fill(negative ? QColor(40, 40, 40) : QColor(235, 235, 235));
    QPainter painter(&pixmap);
    painter.setPen(negative ? Qt::white : Qt::black);
    painter.drawRect(0, 0, 23, 23);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, caption.left(1));
    return QIcon(pixmap);
}

// Captions of the menus and tool-bar buttons by tag (section * 10000 + id);
// LoadTexte puts them in the current language. Captions that show a value (the
// work offset, the tool bank, the zoom steps and axis letters) keep theirs.
struct CaptionTagRow {
    const char* control;
    int tag;
};

const CaptionTagRow kCaptionTags[] = {
    {"Datei1", 10300}, {"Maschine", 10301}, {"Parameter1", 10302}, {"Service1", 10303},
    {"Hilfe1", 10304}, {"Oeffnen1", 10305}, {"Oeffnen2", 10306}, {"Zuletztgeoeffnet", 10307},
    {"Editor1", 10308}, {"DateiInfo", 10309}, {"N2DCAM1", 10310}, {"Beenden1", 10311},
    {"Start1", 10312}, {"Startab1", 10313}, {"StartEinzelschritt1", 10314}, {"Referenz1", 10315},
    {"rehoming", 10316}, {"Manuell1", 10317}, {"NullpunktXY1", 10318}, {"Parken1", 10319},
    {"Werkzeugwaehlen1", 10320}, {"JoystickFahren1", 10321}, {"joycal1", 10322}, {"flaeche", 10323},
    {"teachin", 10324}, {"Maschine1", 10325}, {"Werkzeuge1", 10326}, {"Technologie1", 10327},
    {"Koordinaten1", 10328}, {"ParameterFormat", 10329}, {"Makro1", 10330}, {"Sonstige1", 10331},
    {"Laden1", 10332}, {"ParamSichern", 10333}, {"ParamSichernals", 10334}, {"MaschineLaden", 10335},
    {"MaschineSichern", 10336}, {"paramreset", 10337}, {"Steuerung1", 10338}, {"SIGNALTEST1", 10339},
    {"Motortest1", 10340}, {"Lasertest1", 10129}, {"Laserschneidtest1", 10128}, {"Index1", 10343},
    {"WasIstNeu", 10131}, {"Installationsverzeichnisanzeigen1", 10127}, {"Haftung1", 10346},
    {"UeberKorvant1", 10347}, {"MaschineLadenSelektiv", 10138},
};

// Hints of the tool-bar buttons by catalogue text.
struct HintRow {
    const char* control;
    int section;
    int id;
};

const HintRow kHints[] = {
    {"ProfilBtn", 5, 33},     {"ExitBtn", 7, 0},         {"FileOpenBtn", 7, 1},
    {"EditBtn", 7, 2},        {"StartBtn", 7, 3},        {"ManuellBtn", 7, 4},
    {"RefBtn", 7, 5},         {"ParameterBtn", 7, 6},    {"InfoBtn", 7, 7},
    {"HelpBtn", 7, 8},        {"joystickbtn", 7, 9},     {"zoombtn", 7, 11},
    {"vollbtn", 7, 13},       {"posbtn", 7, 21},         {"drehbtn", 7, 22},
    {"ansichtbtn", 7, 23},    {"acenterbtn", 7, 36},     {"a90btn", 7, 37},
    {"a100btn", 7, 38},       {"sbBackColor", 7, 45},    {"sbGitter", 7, 46},
    {"sbDrehenOben", 7, 47},  {"sbOrbit", 7, 48},        {"sbZAxis", 7, 49},
    {"cbMove", 7, 52},        {"sbNullFahren", 6, 166},  {"sbParkPosition", 6, 165},
    {"CAMbtn", 7, 53},        {"N2DCAM1", 7, 53},        {"sbScale", 7, 58},
    {"sbWinkelSkalierung", 7, 59}, {"bMultipleZero", 4, 453}, {"aundobtn", 7, 39},
    {"movebtn", 7, 35},       {"Spannzangebtn", 7, 15},  {"werkwaehlenbtn", 7, 16},
};

void SetHint(TKorvant* form, const char* name, const QString& hint)
{
    const QString objectName = QString::fromLatin1(name);
    if (auto* w = form->findChild<QWidget*>(objectName))
        w->setToolTip(hint);
    if (auto* a = form->findChild<QAction*>(objectName)) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
}

} // namespace

QString BuildJobFileFilter()
{
    QStringList parts;
    for (const FilterGroup& g : JobFileGroups())
        parts << g.label << g.patterns;
    return parts.join(QLatin1Char('|'));
}

void SetJobFileFilters(TKorvant* form) { form->OpenDialog.Filter = BuildJobFileFilter(); }

int GlyphSetForStyle(int style)
{
    switch (style) {
    case 2: case 10: case 11: case 13: return 1;
    case 7: return 2;
    case 3: return 3;
    case 9: return 4;
    default: return 0;
    }
}

void SelectToolbarGlyphs(TKorvant* form, int style) { LoadToolbarGlyphs(form, GlyphSetForStyle(style)); }

void LoadToolbarGlyphs(TKorvant* form, int set)
{
    for (const GlyphRow& g : kGlyphs) {
        QToolButton* button = form->*(g.button);
        const bool negative = set == 1 || (set == 2 && g.negativeInSet2 && button->isEnabled());
        const QString resource = QString::fromLatin1(g.resource) + (negative ? "_Neg" : "");
        button->setIcon(Glyph(resource, button->text()));
        button->setProperty("glyph", resource);
    }
}

bool ScreenScaleFor(int screen, double& scale, double& fontReduction)
{
    static const double kScale[] = {1.0, 1.25, 1.5, 1.75, 2.0, 999.0};
    static const double kReduction[] = {0.0, 0.0, 1.0, 1.0, 2.0, 2.0};
    if (screen < 0 || screen > 5)
        return false;
    scale = kScale[screen];
    fontReduction = kReduction[screen];
    return true;
}

void ScaleMainWindow(TKorvant* form)
{
    FormScaling& scaling = TheFormScaling();
    scaling.busy = false;
    if (TheStartup().startMinimized)
        return;
    QFont font = QApplication::font();
    TheMainWindowFlags().savedFontSize = font.pointSize() > 0 ? font.pointSize() : 9;
    // The forms' texts scale from the font they were designed with, not from
    // the application font this scales to the screen.
    if (DesignFontSize() <= 0)
        SetDesignFontSize(TheMainWindowFlags().savedFontSize);
    const int screen = Param(P_SCREEN);
    // SCREEN 6 has no row of its own: it counts as the design size, so the
    // font never shrinks to nothing.
    if (!ScreenScaleFor(screen, form->ScreenScale, form->FontSizeReduction)) {
        form->ScreenScale = 1.0;
        form->FontSizeReduction = 0.0;
    }
    // The screen the forms are scaled for: the primary one (or the one a
    // test plays), so that the main window and its forms agree.
    const FormScreen screenArea = CurrentFormScreen();
    const QSize screenSize = screenArea.geometry.size();
    auto knownTarget = [&] {
        if (screen >= 5) {
            scaling.toWidth = screenSize.width();
            scaling.toHeight = screenSize.height();
        } else {
            scaling.toWidth = static_cast<int32_t>(scaling.designWidth * form->ScreenScale);
            scaling.toHeight = static_cast<int32_t>(scaling.designHeight * form->ScreenScale);
        }
    };
    if (form->LastScreenSize == -1) {
        form->ScreenSettingChanged = true;
        scaling.toWidth = screenSize.width();
        scaling.toHeight = screenSize.height();
    } else {
        form->ScreenSettingChanged = form->LastScreenSize != screen;
        knownTarget();
    }
    font.setFamily(QStringLiteral("Arial"));
    // The full-screen row's 999 is a marker, not a factor: with it the font
    // follows the screen height, or an unchanged setting would grow the font
    // (and with it the window's least size) a thousandfold at every start.
    const bool fullScreen = form->ScreenScale == 999.0;
    const double height = form->LastScreenSize == screen && !fullScreen
                              ? scaling.designHeight * form->ScreenScale
                              : scaling.toHeight;
    const int designHeight = scaling.designHeight > 0 ? scaling.designHeight : 1;
    int size = static_cast<int>((TheMainWindowFlags().savedFontSize - form->FontSizeReduction) * height / designHeight);
    if (size > 0) {
        font.setPointSize(size);
        QApplication::setFont(font);
    }
    form->update();
    if (scaling.toWidth == scaling.fromWidth && scaling.toHeight == scaling.fromHeight)
        return;
    ScaleForm(form, form->ScreenSettingChanged, scaling.toWidth, scaling.toHeight, scaling.fromWidth,
              scaling.fromHeight);
    size = static_cast<int>((TheMainWindowFlags().savedFontSize - form->FontSizeReduction) * scaling.toHeight /
                            designHeight);
    if (size > 0) {
        font.setPointSize(size);
        QApplication::setFont(font);
    }
    knownTarget();
    if (form->ScreenScale == 999.0 && screenArea.available.isValid()) {
        QRect g = form->frameGeometry();
        g.moveCenter(screenArea.available.center());
        form->move(g.topLeft());
    }
}

void SetCaptionTags(TKorvant* form)
{
    // A caption that no loaded language knows keeps its design text: a home
    // folder may hold the language files of an earlier version.
    auto known = [](int tag) {
        for (int language = 0; language < GetLanguageCount() && language < TEXT_LANGUAGE_COUNT; ++language)
            if (!TheTexts().table[tag / 10000][tag % 10000][language].isEmpty())
                return true;
        return false;
    };
    for (const CaptionTagRow& row : kCaptionTags) {
        if (!known(row.tag))
            continue;
        const QString name = QString::fromLatin1(row.control);
        if (auto* menu = form->findChild<QMenu*>(name))
            SetWidgetTag(menu->menuAction(), row.tag);
        else if (auto* action = form->findChild<QAction*>(name))
            SetWidgetTag(action, row.tag);
        // The graphics view has symbol buttons of the same names; only the
        // tool bars' buttons carry words.
        for (auto* bar : form->findChildren<QToolBar*>())
            if (auto* button = bar->findChild<QToolButton*>(name))
                SetWidgetTag(button, row.tag);
    }
    // Buttons whose row names their caption text (ButtonRow, Korvant.cpp).
    for (auto* bar : form->findChildren<QToolBar*>())
        for (auto* button : bar->findChildren<QToolButton*>())
            if (const int tag = button->property("korvantCaptionTag").toInt(); tag && known(tag))
                SetWidgetTag(button, tag);
}

void ApplyLanguageTexts(TKorvant* form)
{
    for (const HintRow& h : kHints)
        SetHint(form, h.control, GetText(h.section, h.id));
    for (auto* bar : form->findChildren<QToolBar*>())
        for (auto* button : bar->findChildren<QToolButton*>())
            if (const int text = button->property("korvantHintText").toInt())
                button->setToolTip(GetText(text / 10000, text % 10000));
    const int bankText = form->ToolBankOffset == 20 ? 60 : form->ToolBankOffset == 10 ? 62 : 61;
    SetHint(form, "cbNextWerkzeugGroup", GetText(7, bankText));
    for (int n = 1; n <= 10; ++n)
        form->werk[n]->setToolTip(GetText(7, 14));
    // The machine set-up's name keeps its place; its label follows the language.
    const QString setup = form->FileStatusText(1);
    bool relabelled = false;
    for (int language = 0; language < GetLanguageCount(); ++language) {
        const QString label = TheTexts().table[1][132][language];
        if (!label.isEmpty() && setup.startsWith(label)) {
            form->SetFileStatusText(1, GetText(1, 132) + setup.mid(label.size()));
            relabelled = true;
            break;
        }
    }
    // Written while the language index stood beyond the loaded languages (a
    // parameter file of an installation with more of them), the name was
    // shown without its label: the label goes in front of it now.
    if (!relabelled && setup.startsWith(QLatin1Char(' ')) && !setup.trimmed().isEmpty())
        form->SetFileStatusText(1, GetText(1, 132) + setup);
}

void ShowLoaderState(TKorvant* form)
{
    std::string& shown5 = form->LoaderShown.status5;
    std::string& shown6 = form->LoaderShown.status6;
    std::string& shownTitle = form->LoaderShown.title;
    int& startEnabled = form->LoaderShown.startEnabled;
    if (TheJobLoader().status5 != shown5) {
        shown5 = TheJobLoader().status5;
        form->SetStatusText(5, QString::fromStdString(shown5));
    }
    if (TheJobLoader().status6 != shown6) {
        shown6 = TheJobLoader().status6;
        form->SetStatusText(6, QString::fromStdString(shown6));
    }
    if (TheJobLoader().title != shownTitle) {
        shownTitle = TheJobLoader().title;
        form->setWindowTitle(QString::fromLatin1(g_ProductName) + QString::fromStdString(shownTitle));
    }
    // The loader gave the job up or finished it: the start commands follow.
    const int enabled = TheJobLoader().startCommandsEnabled ? 1 : 0;
    // A job given up since the commands were enabled for it turns them off,
    // also one given up before the loader ever had it loaded (a first read
    // that failed): the program must not start a run without a job.
    const bool givenUp = TheJobLoader().startCommandsTurnedOff != form->LoaderShown.startCommandsTurnedOff;
    form->LoaderShown.startCommandsTurnedOff = TheJobLoader().startCommandsTurnedOff;
    const bool changed = enabled != startEnabled;
    if (!enabled && (givenUp || (changed && startEnabled != -1))) {
        for (QAction* a : {form->Start1, form->Startab1, form->StartEinzelschritt1, form->DateiInfo})
            a->setEnabled(false);
        form->StartBtn->setEnabled(false);
    }
    if (changed) {
        startEnabled = enabled;
        if (enabled) {
            form->Panel4->setVisible(false);
            form->Panel2->setVisible(true);
        }
    }
    if (!form->JobPanelShown) {
        const bool cam = JobFilePath().isEmpty() || OptimiserOffered();
        form->CAMbtn->setEnabled(cam);
        form->N2DCAM1->setEnabled(cam);
    }
    if (form->Koordinaten) {
        const bool prello = Param(P_PRELLO) != 0;
        form->Koordinaten->setProperty("VerticalCaption", prello ? "x" : "y");
        form->Koordinaten->setProperty("HorizontalCaption", prello ? "y" : "x");
    }
}
