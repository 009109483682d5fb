// The platform's tests start as the programs do, through ProgramArguments, so that what the
// platform takes from the start (the program's own file where the system has no call for it,
// the count of processors the toolkit is given) is there to be tested.
#include "platform/ProgramStart.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    psdkvx::ProgramArguments(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
