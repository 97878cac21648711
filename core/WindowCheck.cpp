/*
 * Compares the desktop's present extent with the one saved by the previous run and decides whether
 * remembered window coordinates still apply. LoadStoredVirtualScreen has to run before the first
 * CheckWindowPosition, which would otherwise compare against zeros and take the layout as changed.
 * The two Fit functions use none of that shared state and work only on the rectangles passed in.
 */
#include "WindowCheck.h"
#include "ProgramRoot.h"

#include "ParamTable.h"
#include "Registry.h"

ScreenCheck& TheScreenCheck()
{
    return ProgramRoot::Current().Part<ScreenCheck>();
}

namespace {
// Settings-store codes of the stored width, height, left and top.
constexpr int kStoredCodes[4] = {REG_VIRT_SCREEN_X, REG_VIRT_SCREEN_Y, REG_NEG_SCREEN_X,
                                 REG_NEG_SCREEN_Y};
// A window must show at least this much of itself to count as reachable.
constexpr int32_t kMinVisibleWidth = 50;
constexpr int32_t kMinVisibleHeight = 120;
constexpr int32_t kNegativeSlack = 20;
} // namespace

void LoadStoredVirtualScreen()
{
    for (int i = 0; i < 4; ++i) {
        int32_t v = 0;
        if (!RegistryRead(kStoredCodes[i], &v))
            v = 0;
        TheScreenCheck().storedVirtualScreen[i] = v;
    }
}

bool CheckWindowPosition(bool isLeft, int32_t& value)
{
    const int32_t current[4] = {TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH],
                                TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT],
                                TheScreenMetrics().values[SCREEN_VIRTUAL_LEFT],
                                TheScreenMetrics().values[SCREEN_VIRTUAL_TOP]};
    bool differs = false;
    for (int i = 0; i < 4; ++i)
        differs = differs || current[i] != TheScreenCheck().storedVirtualScreen[i];
    // The first check after a layout change brings the stored copy up to date, so later checks
    // compare equal; screenChanged is what makes them drop their coordinates too.
    if (differs) {
        RegistryBatch batch; // one rewrite of the settings file for the four values
        for (int i = 0; i < 4; ++i) {
            RegistryWrite(kStoredCodes[i], current[i]); // a failed write changes nothing here
            TheScreenCheck().storedVirtualScreen[i] = current[i];
        }
        TheScreenCheck().screenChanged = true;
    }
    if (Param(P_WINDOWRES) != 0 || TheScreenCheck().screenChanged) {
        TheScreenCheck().screenChanged = true;
        value = 0;
        return false;
    }
    bool kept;
    if (isLeft) {
        const int32_t left = current[2];
        // With width 1920 and left 0, 1870 is the last value kept and 1871 becomes 0; on the
        // negative side -20 is kept and -21 is not. With width 3840 and left -1920 the limit is
        // again 1870.
        kept = value >= 0 ? value <= current[0] + left - kMinVisibleWidth
                          : value + kNegativeSlack >= left;
    } else {
        const int32_t top = current[3];
        kept = value >= 0 ? value <= current[1] + top - kMinVisibleHeight
                          : value + kNegativeSlack >= top;
    }
    if (!kept)
        value = 0;
    return kept;
}

std::optional<QRect> FitStoredGeometry(const QRect& stored, const QRect& available)
{
    if (stored.width() <= 0 || stored.height() <= 0 || !available.isValid())
        return std::nullopt;
    if (stored.width() > available.width() || stored.height() > available.height())
        return std::nullopt;
    QRect fitted = stored;
    // QRect's right edge is left + width - 1: a 400 wide window at 1800 ends at 2199, and on an
    // area ending at 1919 it moves to left 1520.
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QRect FitFrameToScreen(const QRect& client, const QMargins& frame, const QRect& available)
{
    if (!available.isValid() || client.isEmpty())
        return client;
    // All fitting is done on the outer rectangle. Client height 1080 at top 0 with a frame of 30
    // above and 8 below gives 1118 from -30; cut to 1080 and moved to 0, it leaves a client of
    // 1042 at top 30.
    QRect outer = client.marginsAdded(frame);
    if (outer.width() > available.width())
        outer.setWidth(available.width());
    if (outer.height() > available.height())
        outer.setHeight(available.height());
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}
