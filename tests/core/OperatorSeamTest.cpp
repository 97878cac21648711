
/*
 * Checks where the scripted seam takes its answer from: the queue, then a fallback, or a callback
 * that closes the box.
 */
#include "CoreFixture.h"
#include "FahrMeldung.h"

namespace {

TEST(ScriptedSeam, AnswersFromCallbackQueueOrFallbackWithoutBlocking)
{
    ScriptedOperatorSeam s;
    ScopedOperatorSeam use(&s);
    OperatorRequest box;
    box.buttons = {{OPERATOR_OK, "OK", false}, {OPERATOR_NO, "Nein"}, {OPERATOR_CANCEL, "Abbruch"}};
    s.answers = {OPERATOR_CANCEL};
    EXPECT_EQ(AskOperator(box), OPERATOR_CANCEL);  // queue
    // The queue is used up and OK is hidden by its false flag, which leaves OPERATOR_NO as the
    // first visible button.
    EXPECT_EQ(AskOperator(box), OPERATOR_NO);      // first visible button
    box.escapeResult = OPERATOR_CANCEL;
    EXPECT_EQ(AskOperator(box), OPERATOR_CANCEL);  // Esc
    s.onAsk = [](OperatorRequest& r) {
        Operator().Close(r, OPERATOR_OK);
        return OPERATOR_NONE;
    };
    EXPECT_EQ(AskOperator(box), OPERATOR_OK);  // closed from outside
    EXPECT_EQ(s.asked.size(), 4u);
}

} // namespace
