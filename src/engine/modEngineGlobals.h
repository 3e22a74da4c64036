#pragma once
#include <memory>

class classOstrel;

// The program's one engine object. The host creates it once the mail client has started and
// releases it after its Quit; null before and after.
extern std::unique_ptr<classOstrel> gEngine;
