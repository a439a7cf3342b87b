#!/bin/sh
# setup-account.sh [ACCOUNT [HOME]]: makes the guest account of a public Zigzo server (zigzo, home
# /var/lib/zigzo-ssh by default) for dist/ssh/sshd_config.d/zigzo.conf. Run it as root. It makes a
# system account with an empty password and zigzo-ssh as its login shell (so that even a local
# `su zigzo` can do nothing but play), its home with the folders zigzo-ssh keeps (slots, recordings,
# the tables), and .hushlogin there (no message of the day before the game). Run again, it changes
# nothing that is already as it should be.
set -eu

account=${1:-zigzo}
home=${2:-/var/lib/zigzo-ssh}
shell=${ZIGZO_SSH:-/usr/lib/games/zigzo/zigzo-ssh}

if [ "$(id -u)" -ne 0 ]; then
    echo "setup-account.sh: run it as root" >&2
    exit 1
fi
if [ ! -x "$shell" ]; then
    echo "setup-account.sh: $shell is not installed (set ZIGZO_SSH to where zigzo-ssh is)" >&2
    exit 1
fi

# A login shell must be listed in /etc/shells for PAM and chsh to take it.
grep -qxF "$shell" /etc/shells || printf '%s\n' "$shell" >>/etc/shells

if ! id "$account" >/dev/null 2>&1; then
    useradd --system --home-dir "$home" --create-home --shell "$shell" \
        --comment "Zigzo SSH guest" "$account"
else
    usermod --home "$home" --shell "$shell" "$account"
fi
# The empty password: sshd's PermitEmptyPasswords in the Match block lets it in, with no prompt.
passwd --delete "$account" >/dev/null
# Never expiring, so that no "password change required" stands in the way.
chage --mindays 0 --maxdays -1 --inactive -1 --expiredate -1 "$account"

mkdir -p "$home"
for folder in slots watch-slots recordings scores; do
    mkdir -p "$home/$folder"
done
: >"$home/.hushlogin"
chown -R "$account:" "$home"
# The recordings may be watched by every user of the machine (zigzo --watch); the rest is the
# account's own.
chmod 755 "$home" "$home/recordings"
chmod 700 "$home/slots" "$home/watch-slots" "$home/scores"
echo "setup-account.sh: $account is ready (home $home); now copy sshd_config.d/zigzo.conf and reload sshd"
