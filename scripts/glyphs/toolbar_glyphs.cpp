// Draws the main window's tool-bar glyphs (ui/main/glyphs/*.png), each as a
// light picture and its "_Neg" variant for the dark window styles. The PNGs
// are committed; run this only to change them:
//   g++ -std=c++20 -fPIC scripts/glyphs/toolbar_glyphs.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/tbglyphs
//   QT_QPA_PLATFORM=offscreen /tmp/tbglyphs ui/main/glyphs
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace {

// The draw functions below use fixed coordinates for a 24 by 24 canvas, so another size here would
// crop or pad the glyphs, not scale them.
constexpr int kSize = 24;

// Fills a triangle with its tip at `to`, pointing along `u`, which must have length 1 or the head
// changes size. For to = (22, 12), u = (1, 0) and size 5 the normal n is (0, 1), and the two back
// corners land on (17, 15) and (17, 9).
void Head(QPainter& p, QPointF to, QPointF u, double size = 5)
{
    const QPointF n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to - u * size + n * (size * 0.6));
    head.lineTo(to - u * size - n * (size * 0.6));
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

// The two points must differ: their distance is the divisor that turns the direction into the unit
// vector Head needs.
void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    Head(p, to, d / std::hypot(d.x(), d.y()));
}

// The pixel size and bold face stay set on the painter afterwards; that does no harm because main
// makes a new painter for each image.
void Text(QPainter& p, const QString& text, QRectF box, int pixels)
{
    QFont f = p.font();
    f.setPixelSize(pixels);
    f.setBold(true);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, text);
}

// The cross reaches 2 pixels past the circle on each side, so a mark of radius r needs r + 2
// pixels of room around its centre.
void ZeroMark(QPainter& p, QPointF c, double r)
{
    p.drawEllipse(c, r, r);
    p.drawLine(QPointF(c.x() - r - 2, c.y()), QPointF(c.x() + r + 2, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r - 2), QPointF(c.x(), c.y() + r + 2));
}

// A cutter seen from the side: shank, flutes and tip.
void Cutter(QPainter& p, double x)
{
    p.drawRect(QRectF(x - 2.5, 2, 5, 8));
    QPainterPath body;
    body.moveTo(x - 2.5, 10);
    body.lineTo(x + 2.5, 10);
    body.lineTo(x + 2.5, 18);
    body.lineTo(x, 22);
    body.lineTo(x - 2.5, 18);
    body.closeSubpath();
    p.drawPath(body);
    // Both flute lines drop 2 pixels towards the left, which makes them read as a helix and not as
    // rings.
    p.drawLine(QPointF(x - 2.5, 13), QPointF(x + 2.5, 11));
    p.drawLine(QPointF(x - 2.5, 17), QPointF(x + 2.5, 15));
}

// `name` becomes the file name without its ending. `draw` gets a painter whose pen already has the
// variant's colour and must take its fill colour from that pen, or the light and dark pictures
// would not both come out right.
struct Glyph {
    const char* name;
    std::function<void(QPainter&)> draw;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before any text is drawn, because Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::vector<Glyph> glyphs = {
        {"BM_Beenden",  // a door with an arrow leaving it
         [](QPainter& p) {
             p.drawRect(QRectF(3, 2, 11, 20));
             // The arrow starts inside the door and crosses its right edge at x = 14, which gives
             // the impression of leaving.
             Arrow(p, QPointF(9, 12), QPointF(22, 12));
         }},
        {"BM_Oeffnen",  // an open folder
         [](QPainter& p) {
             QPainterPath back;
             back.moveTo(2, 20);
             back.lineTo(2, 5);
             back.lineTo(8, 5);
             back.lineTo(10, 7);
             back.lineTo(19, 7);
             back.lineTo(19, 10);
             // The path is left open and ends at (19, 10), on the top edge of the front flap drawn
             // next.
             p.drawPath(back);
             QPainterPath front;
             front.moveTo(2, 20);
             front.lineTo(6, 10);
             front.lineTo(22, 10);
             front.lineTo(18, 20);
             front.closeSubpath();
             p.drawPath(front);
         }},
        {"BM_Editor",  // a sheet of lines and a pencil
         [](QPainter& p) {
             p.drawRect(QRectF(3, 2, 13, 19));
             // Gives four text lines, at y = 6, 9, 12 and 15.
             for (int y = 6; y <= 15; y += 3)
                 p.drawLine(QPointF(6, y), QPointF(13, y));
             p.drawLine(QPointF(21, 5), QPointF(12, 18));
             p.drawLine(QPointF(12, 18), QPointF(11, 21));
         }},
        {"BM_Start",  // play
         [](QPainter& p) {
             QPainterPath play;
             play.moveTo(7, 4);
             play.lineTo(20, 12);
             play.lineTo(7, 20);
             play.closeSubpath();
             p.fillPath(play, p.pen().color());
         }},
        {"BM_Manuell",  // four jog arrows
         [](QPainter& p) {
             const QPointF c(12, 12);
             // Each arrow runs from 3 to 10 pixels off the centre; the one to the right goes from
             // (15, 12) to (22, 12).
             for (QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                 Arrow(p, c + d * 3, c + d * 10);
         }},
        {"BM_Referenz",  // a house: the home position
         [](QPainter& p) {
             QPainterPath house;
             house.moveTo(3, 11);
             house.lineTo(12, 3);
             house.lineTo(21, 11);
             p.drawPath(house);
             p.drawRect(QRectF(6, 11, 12, 10));
             p.drawRect(QRectF(10, 15, 4, 6));
         }},
        {"BM_Posfahr0",  // move to the zero point
         [](QPainter& p) {
             ZeroMark(p, QPointF(16, 12), 5);
             // The cross of the mark begins at x = 16 - 5 - 2 = 9, exactly where the arrow tip
             // ends.
             Arrow(p, QPointF(1, 12), QPointF(9, 12));
         }},
        {"BM_PosfahrP",  // move to the park position
         [](QPainter& p) {
             p.drawRect(QRectF(10, 4, 12, 16));
             Text(p, QStringLiteral("P"), QRectF(10, 4, 12, 16), 12);
             Arrow(p, QPointF(1, 12), QPointF(8, 12));
         }},
        {"BM_Werkzeug",  // a cutter
         [](QPainter& p) { Cutter(p, 12); }},
        {"BM_Spannzange",  // a collet: the cutter between two jaws
         [](QPainter& p) {
             Cutter(p, 12);
             // The jaws end at x = 7 and begin at x = 17, while the cutter spans 9.5 to 14.5, so a
             // gap of 2.5 pixels stays on both sides.
             p.fillRect(QRectF(3, 6, 4, 8), p.pen().color());
             p.fillRect(QRectF(17, 6, 4, 8), p.pen().color());
         }},
        {"BM_Joystick",  // a stick on its base
         [](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 16, 18, 6), 2, 2);
             p.drawLine(QPointF(12, 16), QPointF(12, 7));
             // Set after the base is drawn, since the brush would otherwise fill the base as well
             // as the knob.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(12, 5), 3, 3);
         }},
        {"BM_Parameter",  // sliders
         [](QPainter& p) {
             const double knobs[3] = {8, 15, 11};
             for (int i = 0; i < 3; ++i) {
                 // The rails lie at y = 5, 12 and 19, and each knob is centred on its rail at the
                 // x taken from `knobs`.
                 const double y = 5 + 7 * i;
                 p.drawLine(QPointF(3, y), QPointF(21, y));
                 p.fillRect(QRectF(knobs[i] - 2, y - 3, 4, 6), p.pen().color());
             }
         }},
        {"BM_Profil",  // a machine profile: a card with a tab
         [](QPainter& p) {
             p.drawRect(QRectF(2, 6, 20, 15));
             p.drawRect(QRectF(2, 3, 8, 3));
             p.drawEllipse(QPointF(8, 12), 2.5, 2.5);
             p.drawLine(QPointF(4, 18), QPointF(12, 18));
             p.drawLine(QPointF(14, 11), QPointF(20, 11));
             p.drawLine(QPointF(14, 15), QPointF(20, 15));
         }},
        {"BM_CAM",  // a contour and the tool path beside it
         [](QPainter& p) {
             p.drawRect(QRectF(6, 6, 12, 12));
             // The pen is copied so that the dashed line keeps the variant's colour; the solid
             // contour has to be drawn before the switch.
             QPen dashed = p.pen();
             dashed.setStyle(Qt::DashLine);
             dashed.setWidthF(1);
             p.setPen(dashed);
             p.drawRoundedRect(QRectF(2, 2, 20, 20), 4, 4);
         }},
        {"BM_G54",  // a work offset: axes from a shifted zero
         [](QPainter& p) {
             // Qt's y grows downwards, so the upright axis runs from y = 21 to y = 3.
             Arrow(p, QPointF(3, 21), QPointF(3, 3));
             Arrow(p, QPointF(3, 21), QPointF(21, 21));
             ZeroMark(p, QPointF(14, 11), 3);
         }},
        {"BM_Funktion",  // the special function: a star of spokes
         [](QPainter& p) {
             for (int i = 0; i < 8; ++i) {
                 // The step is a quarter of pi in radians, so eight spokes close the circle. Spoke
                 // 1 runs from about (14.8, 14.8) to (19.1, 19.1).
                 const double a = i * 0.785398;
                 p.drawLine(QPointF(12 + 4 * std::cos(a), 12 + 4 * std::sin(a)),
                            QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
             }
             p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
         }},
        {"BM_Info",  // an "i" in a circle
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 10, 10);
             // The text box is the square around the circle, which puts the letter in its middle.
             Text(p, QStringLiteral("i"), QRectF(2, 2, 20, 20), 14);
         }},
        {"BM_Hilfe",  // a "?" in a circle
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 10, 10);
             Text(p, QStringLiteral("?"), QRectF(2, 2, 20, 20), 14);
         }},
    };
    for (const Glyph& g : glyphs)
        for (bool negative : {false, true}) {
            // A new image and painter for each variant keep pens, brushes and fonts set by one
            // glyph from reaching the next.
            QImage image(kSize, kSize, QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, so it is cleared before painting.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(negative ? QColor(240, 240, 240) : QColor(20, 20, 20));
            pen.setWidthF(1.5);
            p.setPen(pen);
            g.draw(p);
            // Painting must be finished before the image is saved.
            p.end();
            const QString file = dir + QLatin1Char('/') + QString::fromLatin1(g.name) +
                                 (negative ? QStringLiteral("_Neg") : QString()) + QStringLiteral(".png");
            // The target folder must already exist, as save does not create it. The first failure
            // ends the run with exit code 1; files written before it stay.
            if (!image.save(file))
                return 1;
        }
    return 0;
}
