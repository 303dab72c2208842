// Entry point: start-up, then the driver.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "run/driver.h"

int main(int argc, char** argv) {
    using namespace tessarwick;
    platform::prepareStandardStreams();
    platform::catchInterruptions();
    // Read once here and handed down, so the progress line and the summary's time taken both count
    // from before argument collection.
    uint32_t startTick = platform::tickMilliseconds();
    platform::lowerPriority();
    std::vector<std::string> arguments;
    platform::collectArguments(argc, argv, arguments);
    // The driver's status becomes the exit status, 0 when finished; a failed I/O call ends the
    // process inside the driver instead.
    return runDriver(arguments, startTick);
}
