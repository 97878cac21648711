/*
 * Stores the next move's target, and for target 7 its point too.
 */
#include "PositionMove.h"

void AimPositionMove(int32_t target) { ThePositionMove().target = target; }

void AimPositionMoveAt(int32_t x, int32_t y)
{
    PositionMove& move = ThePositionMove();
    move.pointX = x;
    move.pointY = y;
    move.target = 7;
}
