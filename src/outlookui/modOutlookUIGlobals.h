#pragma once

class classAutoReply;
class clsOutlookUI;

// The program-wide auto-reply and toolbar objects, made by the engine's start-up (through its
// hooks) and kept until the add-in unloads.
extern classAutoReply* gAutoReply;
extern clsOutlookUI* gOutlookUI;
