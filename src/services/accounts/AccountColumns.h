// The account columns both stores select, in the order their row readers take them: one list, so the
// SQLite and PostgreSQL stores cannot drift apart. The board's list blanks the password hash.
#pragma once

#define SK_ACCOUNT_COLUMNS                                                                            \
    "id, name, password_hash, games_played, games_won, times_destroyed, shots_fired, bombs_dropped, " \
    "planes_destroyed, carriers_destroyed, bombs_hit, experience, sp_kill_zombie, sp_kill_soldier, "  \
    "sp_total_death"
#define SK_BOARD_COLUMNS                                                                             \
    "id, name, '', games_played, games_won, times_destroyed, shots_fired, bombs_dropped, "           \
    "planes_destroyed, carriers_destroyed, bombs_hit, experience, sp_kill_zombie, sp_kill_soldier, " \
    "sp_total_death"
