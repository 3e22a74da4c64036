#pragma once

#include "platform/outlook/OutlookTypes.h"

class clsSpamFilter;

// Flags for follow-up every mail item of the active explorer's folder whose spam probability is
// above 0.8.
void MarkLikelySpam(clsSpamFilter& filter, Outlook::Application* application);
