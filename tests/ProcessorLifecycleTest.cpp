#include <gtest/gtest.h>
#include "processor/KovraProcessor.h"

TEST (ProcessorLifecycle, ConstructsAndDestroysRepeatedly)
{
    for (int i = 0; i < 3; ++i)
    {
        KovraProcessor processor;
        EXPECT_EQ (processor.getName(), "Kovra FM-1");
        EXPECT_EQ (processor.synthesiser.getNumVoices(), 46);
        EXPECT_NE (processor.projectSeed.load(), 0u);
        EXPECT_EQ (processor.projectSeedChanges.load(), 1);
    }
}
