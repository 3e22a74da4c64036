#pragma once

namespace Err {

// Named places in the program where a test can make the process fail on purpose, so that what a
// kill or a full disk at that exact call leaves behind can be checked without a debugger.
//
// The environment variable OSTREL_FAULT_POINT selects one place and what happens there:
//   NAME[#N][:ACTION]
// NAME is the name given to FaultPoint ("Item::Move", "Jet::Commit"), N the call that fails (1, the first, by
// default) and ACTION one of
//   kill  the process kills itself with SIGKILL at once (the default), as an outside kill would;
//   full  from then on no file of the process can grow (the file-size limit is set to 0), so every
//         later write fails as on a full disk;
//   refuse  FaultPoint answers true for that one call: the place fails as a full disk would make
//         it fail (a commit refused), and later writes have room again.
// Without the variable, or for any other name, FaultPoint does nothing and answers false.
bool FaultPoint(const char* name);

}  // namespace Err
