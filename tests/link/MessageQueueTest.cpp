// The controller message queue and its push-back stack.
#include <gtest/gtest.h>

#include "link/MessageQueue.h"

// Checks the order and limits of the controller's message numbers. Pushed-back numbers are popped
// before appended ones, and 0 is what a pop gives when nothing waits. The queue and its stack are
// global, so they are cleared before and after each test.
class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ClearMessages(); }
    void TearDown() override { ClearMessages(); }
};

TEST_F(MessageQueueTest, PushedBackNumbersComeFirstNewestFirst)
{
    AppendMessage(600);
    AppendMessage(601);
    PushBackMessage(700);
    EXPECT_EQ(PopMessage(), 700);
    EXPECT_EQ(PopMessage(), 600);
    EXPECT_EQ(PopMessage(), 601);
    EXPECT_EQ(PopMessage(), 0);
    EXPECT_EQ(LastMessage(), 0);
    EXPECT_FALSE(MessageAvailable());

    for (int n : {1, 2, 3})
        PushBackMessage(n);
    for (int n : {3, 2, 1})
        EXPECT_EQ(PopMessage(), n);
}

TEST_F(MessageQueueTest, ClearEmptiesQueueAndStack)
{
    AppendMessage(5);
    PushBackMessage(6);
    ClearMessages();
    EXPECT_FALSE(MessageAvailable());
    EXPECT_EQ(PopMessage(), 0);
}

TEST_F(MessageQueueTest, BoundedStackAndQueue)
{
    for (int n = 1; n <= 10; ++n)
        PushBackMessage(n);
    for (int n = 9; n >= 1; --n)
        EXPECT_EQ(PopMessage(), n) << "the tenth push-back is dropped";
    // The queue takes 99 of these 150 numbers: 101 to 199 come out, then 0, so 200 to 250 were
    // dropped on arrival.
    for (int n = 1; n <= 150; ++n)
        AppendMessage(n + 100);
    for (int n = 1; n <= 99; ++n)
        EXPECT_EQ(PopMessage(), n + 100) << "a full queue keeps its oldest numbers";
    EXPECT_EQ(PopMessage(), 0);
}
