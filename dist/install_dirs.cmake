# The game's own install folders, cache variables a packager can set (Debian: ZIGZO_INSTALL_BINDIR=games,
# ZIGZO_INSTALL_LIBEXECDIR=lib/games/zigzo, ZIGZO_INSTALL_DATADIR=share/games/zigzo). Included by the
# install rules (dist/) and by the install tests (tests/e2e/), which check the folders configured.
# The default tables go into defaults/ in the data folder, never into the data folder itself: with
# the prefix ~/.local the data folder is the player's own (~/.local/share/zigzo), whose ZIGZO4.HST
# is the player's scores, which no install may overwrite and no uninstall remove.
include(GNUInstallDirs)
set(ZIGZO_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING "Folder of the launchers zigzo and zigzo-window")
set(ZIGZO_INSTALL_LIBEXECDIR "${CMAKE_INSTALL_LIBEXECDIR}/zigzo" CACHE STRING "Private folder of the game executables")
set(ZIGZO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/zigzo" CACHE STRING "The game's data folder, whose defaults/ holds the default high-score tables")
# The machine's shared high-score table (zigzo --shared): a folder of the games group that only the
# helper zigzo-score writes (Debian: /var/games/zigzo). Built into the helper: no caller chooses it.
set(ZIGZO_SHARED_DIR "${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/games/zigzo" CACHE PATH "The shared high-score folder")
# The public SSH server's state (dist/ssh): the guest account's home, whose recordings/ zigzo --watch
# lists by default.
set(ZIGZO_SSH_STATE_DIR "/var/lib/zigzo-ssh" CACHE STRING "Home of the SSH guest account: slots, recordings and tables")
