// See SequencerStandIns.cpp.
#pragma once

void InstallSequencerStandIns();
