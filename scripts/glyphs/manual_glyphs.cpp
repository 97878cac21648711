// Draws the manual panel's button glyphs (ui/manual/glyphs/*.png), each as a
// light picture and its dark "_Neg" variant. The PNGs are committed; run this
// only to change them:
//   g++ -std=c++20 -fPIC scripts/glyphs/manual_glyphs.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/glyphs
//   QT_QPA_PLATFORM=offscreen /tmp/glyphs ui/manual/glyphs
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

// Side of the square picture in pixels. The drawing code uses literal coordinates for a 24 grid,
// so changing this alone crops the glyphs or leaves a margin.
constexpr int kSize = 24;

// The zero mark: a circle with a cross through it.
void ZeroMark(QPainter& p, QPointF c, double r)
{
    // The cross reaches 2 beyond the circle on each side: centre (12, 8) with radius 4.5 spans 5.5
    // to 18.5 across.
    p.drawEllipse(c, r, r);
    p.drawLine(QPointF(c.x() - r - 2, c.y()), QPointF(c.x() + r + 2, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r - 2), QPointF(c.x(), c.y() + r + 2));
}

// The two points must differ, as the direction is divided by their distance.
void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // u points along the arrow and n is u turned by a right angle. From (2, 8) to (9, 8), u is (1,
    // 0) and n is (0, 1), so the head has its tip at (9, 8) and its back corners at (4, 11) and
    // (4, 5).
    const QPointF u = d / len, n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to - u * 5 + n * 3);
    head.lineTo(to - u * 5 - n * 3);
    head.closeSubpath();
    // Filled with the pen's colour, so the head follows the light or dark variant without a brush
    // being set.
    p.fillPath(head, p.pen().color());
}

void Label(QPainter& p, const QString& text, QRectF box)
{
    QFont f = p.font();
    // Three letters such as "XYZ" need the smaller size to fit the width they share with one- and
    // two-letter labels.
    f.setPixelSize(text.size() > 2 ? 7 : 9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, text);
}

// The name is a borrowed pointer, so its text must live until the picture has been saved. The draw
// function gets a painter whose pen is already set and should take its colour from there.
struct Glyph {
    const char* name;
    std::function<void(QPainter&)> draw;
};

// Set a zero point: the mark with the axis below.
Glyph SetZero(const char* name, const char* axis)
{
    // The lambda keeps the axis pointer, not a copy of the text; the callers pass string literals,
    // which last for the whole run.
    return {name, [axis](QPainter& p) {
                ZeroMark(p, QPointF(12, 8), 4.5);
                Label(p, QString::fromLatin1(axis), QRectF(0, 14, 24, 10));
            }};
}

// Move to a zero point: an arrow into the mark, the axis below.
Glyph MoveToZero(const char* name, const char* axis)
{
    return {name, [axis](QPainter& p) {
                ZeroMark(p, QPointF(15, 8), 4);
                // The tip at x = 9 just meets the left end of the cross, 15 - 4 - 2.
                Arrow(p, QPointF(2, 8), QPointF(9, 8));
                Label(p, QString::fromLatin1(axis), QRectF(0, 14, 24, 10));
            }};
}

// A jog button: an arrow the way the button moves on the panel, a single head
// for the slow (step) button and a double one for the fast button.
Glyph Jog(const char* name, double dx, double dy, bool fast)
{
    return {name, [dx, dy, fast](QPainter& p) {
                const double len = std::hypot(dx, dy);
                // Scaling to length 1 makes diagonal arrows as long as straight ones: (1, -1)
                // becomes about (0.71, -0.71), and the arrow runs from about (6.3, 17.7) to (17.7,
                // 6.3).
                const QPointF u(dx / len, dy / len), c(12, 12);
                Arrow(p, c - u * 8, c + u * 8);
                if (fast) {
                    // The second head has its tip 3 past the centre, exactly where the back of the
                    // first head lies, so the two sit in line without overlapping.
                    const QPointF to = c + u * 3, n(-u.y(), u.x());
                    QPainterPath head;
                    head.moveTo(to);
                    head.lineTo(to - u * 5 + n * 3);
                    head.lineTo(to - u * 5 - n * 3);
                    head.closeSubpath();
                    p.fillPath(head, p.pen().color());
                }
            }};
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any text is drawn, because Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    // The folder must exist already; it is not created here, and saving into a missing one ends
    // the run with 1.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::vector<Glyph> glyphs = {
        SetZero("BM_POSSET0_X", "X"),
        SetZero("BM_POSSET0_Y", "Y"),
        SetZero("BM_POSSET0_Z", "Z"),
        SetZero("BM_POSSET0_4", "4"),
        SetZero("BM_POSSET0_XY", "XY"),
        SetZero("BM_POSSET0_XYZ", "XYZ"),
        SetZero("BM_POSSET0_P", "P"),
        MoveToZero("BM_POSFAHR0_X", "X"),
        MoveToZero("BM_POSFAHR0_Y", "Y"),
        MoveToZero("BM_POSFAHR0_Z", "Z"),
        MoveToZero("BM_POSFAHR0_4", "4"),
        MoveToZero("BM_POSFAHR0_XY", "XY"),
        MoveToZero("BM_POSFAHR0_P", "P"),
        {"BM_POSFAHR0_Z_BLK",
         [](QPainter& p) {
             Arrow(p, QPointF(8, 2), QPointF(8, 11));
             p.drawRect(QRectF(3, 13, 10, 5));
             Label(p, QStringLiteral("Z"), QRectF(13, 8, 11, 12));
         }},
        {"BM_Posfahr0",
         [](QPainter& p) {
             ZeroMark(p, QPointF(15, 12), 5);
             Arrow(p, QPointF(1, 12), QPointF(8, 12));
         }},
        {"BM_Manuell",
         [](QPainter& p) {
             // Each arrow starts 3 from the centre and ends 10 from it, which leaves the middle
             // open; the right one runs from (15, 12) to (22, 12).
             const QPointF c(12, 12);
             for (QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                 Arrow(p, c + d * 3, c + d * 10);
         }},
        {"BM_GezieltFahren",
         [](QPainter& p) {
             p.drawEllipse(QPointF(16, 8), 5, 5);
             p.drawEllipse(QPointF(16, 8), 1.5, 1.5);
             Arrow(p, QPointF(2, 21), QPointF(12, 12));
         }},
        {"BM_Softstick",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 10, 10);
             p.drawLine(QPointF(12, 3), QPointF(12, 21));
             p.drawLine(QPointF(3, 12), QPointF(21, 12));
             // The brush is set only now, so the large circle above stays hollow and just the
             // small knob is filled.
             p.setBrush(p.pen().color());
             p.drawEllipse(QPointF(16, 8), 3, 3);
         }},
        {"BM_Kantentaster",
         [](QPainter& p) {
             p.drawLine(QPointF(10, 1), QPointF(10, 12));
             p.drawEllipse(QPointF(10, 15), 3, 3);
             p.fillRect(QRectF(14, 8, 9, 15), p.pen().color());
         }},
        {"BM_Handrad",
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 10, 10);
             p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
             for (int i = 0; i < 3; ++i) {
                 // Angles in radians, a third of a turn apart and starting a quarter turn back. As
                 // y grows downwards, the first spoke points straight up, from (12, 9.5) on the
                 // hub to (12, 2) on the rim.
                 const double a = i * 2.0944 - 1.5708;
                 p.drawLine(QPointF(12 + 2.5 * std::cos(a), 12 + 2.5 * std::sin(a)),
                            QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
             }
             p.drawEllipse(QPointF(18, 17), 1.5, 1.5);
         }},
        {"BM_Kante_Mitte",  // the centre of a bore, probed from four sides
         [](QPainter& p) {
             p.drawEllipse(QPointF(12, 12), 10, 10);
             // Here the arrows point inwards, from 8 to 2 off the centre: the right one runs from
             // (20, 12) to (14, 12).
             const QPointF c(12, 12);
             for (QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                 Arrow(p, c + d * 8, c + d * 2);
         }},
        {"BM_Antastplatte",
         [](QPainter& p) {
             Arrow(p, QPointF(12, 1), QPointF(12, 12));
             p.fillRect(QRectF(3, 14, 18, 4), p.pen().color());
             p.drawLine(QPointF(1, 21), QPointF(23, 21));
         }},
    };
    // The jog buttons, by the direction on the panel (E east ... NW north-west).
    struct Direction {
        const char* name;
        double dx, dy;
    };
    // y grows downwards in the picture, so north is -1. Diagonals need no scaling here, since Jog
    // does it.
    const Direction directions[] = {{"E", 1, 0},   {"W", -1, 0},  {"N", 0, -1}, {"S", 0, 1},
                                    {"NE", 1, -1}, {"NW", -1, -1}, {"SE", 1, 1}, {"SW", -1, 1}};
    std::vector<QByteArray> names;
    names.reserve(2 * std::size(directions));  // the glyphs keep pointers into it
    std::vector<Glyph> all = glyphs;
    for (const Direction& d : directions)
        for (bool fast : {false, true}) {
            // Direction "NE" gives "BM_Jog_NE" and "BM_Jog_NE_Fast". The text is stored in the
            // vector first because the glyph holds only a pointer to it.
            names.push_back(QByteArray("BM_Jog_") + d.name + (fast ? "_Fast" : ""));
            all.push_back(Jog(names.back().constData(), d.dx, d.dy, fast));
        }
    // Each glyph is drawn twice by the same code, and only the pen's colour differs between the
    // two files.
    for (const Glyph& g : all)
        for (bool negative : {false, true}) {
            QImage image(kSize, kSize, QImage::Format_ARGB32);
            // A new QImage has undefined pixels, so it must be cleared before drawing; transparent
            // lets the button's own background show through.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(negative ? QColor(240, 240, 240) : QColor(20, 20, 20));
            pen.setWidthF(1.5);
            p.setPen(pen);
            g.draw(p);
            // Painting is finished before the image is saved.
            p.end();
            const QString file = dir + QLatin1Char('/') + QString::fromLatin1(g.name) +
                                 (negative ? QStringLiteral("_Neg") : QString()) + QStringLiteral(".png");
            // The first file that cannot be written ends the run with 1; those saved before it
            // stay in the folder.
            if (!image.save(file))
                return 1;
        }
    return 0;
}
