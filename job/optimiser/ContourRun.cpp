// The stages of a run that shape the model, in their order.
#include "ContourModel.h"

namespace {
void RunShapingStages(ContourModel& m, bool drillFormat)
{
    const OptimiserOptions& o = m.options;
    // Asked before each stage, so a cancel skips the stages that are left, while the dumps between
    // them still run.
    const auto go = [] { return !ContourModel::Aborted(); };
    if (drillFormat)
        return;
    if (o.clean && go())
        DeleteZeroLengthSegments(m);
    // Has to follow the zero-length pass, which writes the lengths compared here and sets the
    // deletion count that this pass adds to.
    if (o.clean && go())
        DeleteDuplicateSegments(m);
    DumpContourModel(m, false, 2);
    const bool oemStarts = o.oem == 5 || o.oem == 8;
    if (o.search) {
        if (go())
            SearchContours(m);
        // Merging can make a segment longer and so change which one is longest; it therefore comes
        // before the start is chosen.
        if (oemStarts && go())
            MergeNearCollinearAll(m);
        if (go())
            StartContoursAtLongest(m);
        // A crossing found here replaces the start at the longest segment; without one that start
        // stays.
        if (oemStarts && go())
            StartContoursAtCrossings(m);
        DumpContourModel(m, false, 3);
        if (o.stageLimit < 9 && go())
            NumberContoursAndPaths(m);
        if (go())
            RemoveBowTiesAll(m);
        // Numbers once more, because each bow tie removed leaves a gap in the sequence.
        if (go())
            NumberContoursAndPaths(m);
        if (o.nesting && go())
            DetectNesting(m);
        DumpContourModel(m, false, 4);
    }
    DumpContourModel(m, false, 11);
    if (o.scale && go())
        ScaleContourModel(m, o.scaleX, o.scaleY);
    DumpContourModel(m, false, 12);
    if (o.search && o.radii) {
        if (go())
            ComputeOffsetPaths(m);
        if (o.stageLimit < 1 && go())
            OrientContours(m, false, 1);
        if (o.approach != 0 && go())
            AddApproachMoves(m);
    } else if (o.search && o.knife && o.knifeOffset >= 1 && go()) {
        ApplyDragKnife(m);
    }
}
} // namespace

void RunContourStages(ContourModel& m, const JobElement* head, bool drillFormat)
{
    const auto go = [] { return !ContourModel::Aborted(); };
    BuildSegmentsFromJob(m, head);
    if (go())
        NumberSegments(m);
    if (go())
        AssignSegmentsToTools(m);
    DumpContourModel(m, true, 1);
    // The shaping stages walk the slot lists, so the segments must be distributed by now.
    RunShapingStages(m, drillFormat);
    if ((m.options.idlePaths || m.options.partsOneByOne) && go())
        OptimiseIdlePaths(m);
    DumpContourModel(m, false, 10);
}
