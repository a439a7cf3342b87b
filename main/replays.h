#pragma once
// Recording a session and playing one back, for every program entry (the terminal, the window, the
// page): the session's recorder, the recording files and their replay, the command line, and the
// recordings kept in a replays folder.

#include "main/kept_recordings.h"
#include "main/recording_files.h"
#include "main/session_options.h"
#include "main/session_recorder.h"
