#include "SharedState.h"

SharedState& TheSharedState()
{
    static SharedState state;
    return state;
}
