#include "MachineBoundParams.h"


#include "ParamIndex.h"

namespace {

// First record and number of records of each group.
struct BoundGroup {
    int first;
    int count;
};
constexpr BoundGroup kBoundGroups[] = {
    {P_EXTEDIT, 1},   // the outside editor the Editor button starts
    {P_EXTPROG, 1},   // job files chosen by the controller's inputs from <program>.EPR
    {P_MBILD1, 10},   // the machine messages' pictures
    {P_CC, 1},        // the controller's port
    {P_CB, 1},        // and its rate
    {P_LPT1PORT, 1},  // parallel port addresses
    {P_LPT2PORT, 1},
};

} // namespace

bool IsMachineBoundParam(int index)
{
    for (const BoundGroup& g : kBoundGroups)
        if (index >= g.first && index < g.first + g.count)
            return true;
    return false;
}
