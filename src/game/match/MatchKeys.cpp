// The match vocabulary is header-only; this file gives the game library a translation unit of its own.
#include "game/match/AllTeams.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
