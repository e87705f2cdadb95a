// Privhelper, and its test build PrivhelperTestBuild (same code; see ZKSMHelperToolConnection.h).
#include "ZKSMHelperToolConnection.h"

int main(int argc, char **argv)
{
#ifdef OMBRIX_PRIVHELPER_TEST_BUILD
    const auto config = ZKPrivhelperConfig::fromArguments(argc, argv);
    if (!config)
        return ZKSMHelperToolConnection::kExitRefused;
    return ZKSMHelperToolConnection::main(*config, argc, argv);
#else
    // The installed build takes no arguments, so one extra word on the command line ends it with
    // the refused status before installed() reads any settings from the environment.
    if (argc != 1)
        return ZKSMHelperToolConnection::kExitRefused;
    return ZKSMHelperToolConnection::main(ZKPrivhelperConfig::installed(), argc, argv);
#endif
}
