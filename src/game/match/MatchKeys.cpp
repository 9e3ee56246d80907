// The match vocabulary is header-only; this file gives the game library a translation unit of its own.
#include "game/match/MatchKeys.h"
#include "game/match/AllTeams.h"
#include "game/match/GameModes.h"
