#!/bin/sh
# silent.sh -- installs that need no click: the silent levels from the command line and from the
# script, the destination from -d and from Path in each of its forms, the programs run before and
# after the extraction with what they see, Delete with masks and shortcuts of each kind. The
# screen is watched through every run: a silent one must show no window of the installer, one of
# level 2 shows its dialog (which also proves that the watch sees windows).
. "$(dirname "$0")/lib.sh"

make_app "$WORK/app"
PROGRAM_FILES="$C_DRIVE/Program Files"

# expect_screen SCREEN LABEL: after a watched run, the screen as SCREEN says: "none" for a
# silent run, "dialog" for one of level 2, whose start dialog the watch must have seen.
expect_screen() {
    if [ "$1" = none ]; then
        expect_nothing_shown "$2"
    else
        case $WATCH_SEEN in
            *"\"$START_DIALOG\""*) pass "$2: the watch saw the dialog: $WATCH_SEEN" ;;
            *) fail "$2: the watch did not see the start dialog (it saw: $WATCH_SEEN)" ;;
        esac
    fi
}

# silent_case SCREEN LABEL START_FOLDER DESTINATION SCRIPT ARGS...: builds the installer, runs it
# from START_FOLDER with the screen watched and expects exit code 0, the application in
# DESTINATION and the screen as expect_screen SCREEN says.
silent_case() {
    screen=$1 label=$2 start=$3 dest=$4 script=$5
    shift 5
    make_setup "$WORK/setup.exe" "$script" "$WORK/app" || fail "$label: installer not built"
    mkdir -p "$start"
    cd "$start" || return
    watched_run "$WORK/setup.exe" "$@"
    cd "$WORK" || return
    expect_code 0 "$label"
    check_app "$dest" "$label"
    expect_screen "$screen" "$label"
}

w() { winpath "$1"; }

# The C: drive is the test's own prefix's, fresh from the template: no folder of an earlier run
# is there.
silent_case none "-s with -d" "$WORK" "$WORK/d1" "" -s "-d$(w "$WORK/d1")"
silent_case none "-s1 with /d" "$WORK" "$WORK/d1b" "" -s1 "/d$(w "$WORK/d1b")"
silent_case dialog "-s2 with -d (dialog starts by itself)" "$WORK" "$WORK/d2" "" -s2 "-d$(w "$WORK/d2")"
silent_case none "-d with blanks, the token quoted" "$WORK" "$WORK/with blank dir" "" -S "-d$(w "$WORK/with blank dir")"
silent_case none "Silent=1 and Path=C:\\..." "$WORK" "$C_DRIVE/velkor-abs" 'Silent=1
Path=C:\velkor-abs'
silent_case dialog "Silent alone and Path=.\\Sub (start folder)" "$WORK/start" "$WORK/start/Sub" 'Silent
Path=.\Sub'
silent_case dialog "Silent=2 and Path under the program files folder" "$WORK" "$PROGRAM_FILES/Velkor Sub" 'Silent=2
Path=Velkor Sub'
silent_case none "Path=\\App (root of the start drive)" "$C_DRIVE/velkor-start" "$C_DRIVE/velkor-rooted" 'Silent=1
Path=\velkor-rooted'
silent_case none "Path in double quotes with blanks" "$WORK" "$C_DRIVE/My Velkor App" 'Silent=1
Path="C:\My Velkor App"'
silent_case none "-d wins over Path" "$WORK" "$WORK/d3" 'Silent=1
Path=C:\velkor-ignored' "-d$(w "$WORK/d3")"
if [ -e "$C_DRIVE/velkor-ignored" ]; then fail "Path was used despite -d"; fi

# Programs before and after the extraction. The recorder appends what it saw to VELKOR_RECORD:
# Presetup runs from a folder with a blank in its name, Setup is a member of the archive.
if [ -n "${VELKOR_RECORDER:-}" ]; then
    mkdir -p "$WORK/rec dir" "$WORK/app2"
    cp "$VELKOR_RECORDER" "$WORK/rec dir/recorder.exe"
    cp -r "$WORK/app/." "$WORK/app2"
    cp "$VELKOR_RECORDER" "$WORK/app2/recorder.exe"
    export VELKOR_RECORD
    VELKOR_RECORD=$(w "$WORK/record.txt")
    script="Silent=1
Presetup=\"$(w "$WORK/rec dir/recorder.exe")\" pre-one \"pre two\"
Setup=recorder.exe setup-one"
    make_setup "$WORK/setup.exe" "$script" "$WORK/app2"

    # wait_records N: Setup is not waited for, so its record may come after the installer ended.
    wait_records() {
        tries=0
        while [ "$(grep -c '^command=' "$WORK/record.txt" 2>/dev/null)" -lt "$1" ] && [ $tries -lt 100 ]; do
            sleep 0.3
            tries=$((tries + 1))
        done
    }

    for sp in "" "-spreplaced params"; do
        rm -rf "$WORK/rec-dest" "$WORK/record.txt"
        dest=$(w "$WORK/rec-dest")
        if [ -n "$sp" ]; then
            watched_run "$WORK/setup.exe" -pSecretWord "-d$dest" "$sp"
        else
            watched_run "$WORK/setup.exe" -pSecretWord "-d$dest"
        fi
        expect_code 0 "programs run${sp:+ with $sp}"
        expect_screen none "programs run${sp:+ with $sp}"
        wait_records 2
        tr -d '\r' <"$WORK/record.txt" >"$WORK/record.lf"
        sed -n 1,5p "$WORK/record.lf" >"$WORK/pre.txt"
        sed -n 6,10p "$WORK/record.lf" >"$WORK/post.txt"
        expect_line "$WORK/pre.txt" 'pre-one "pre two"' "Presetup got its own parameters${sp:+ despite -sp}"
        expect_line "$WORK/pre.txt" "directory=$dest" "Presetup ran in the destination"
        expect_line "$WORK/pre.txt" "sfxname=$(w "$WORK/setup.exe")" "sfxname is the installer's path"
        expect_line "$WORK/pre.txt" "sfxcmd=" "sfxcmd is set"
        if grep -q '^sfxcmd=.*-d' "$WORK/pre.txt" && ! grep -q SecretWord "$WORK/pre.txt"; then
            pass "sfxcmd holds the switches without the password"
        else
            fail "sfxcmd: $(grep sfxcmd "$WORK/pre.txt")"
        fi
        expect_line "$WORK/pre.txt" "windows=0/" "the silent installer showed no window"
        expect_line "$WORK/post.txt" "directory=$dest" "Setup ran in the destination"
        if [ -n "$sp" ]; then
            expect_line "$WORK/post.txt" "replaced params" "-sp replaced Setup's parameters"
            if grep -q setup-one "$WORK/post.txt"; then fail "Setup kept its own parameters despite -sp"; fi
        else
            expect_line "$WORK/post.txt" "setup-one" "Setup got its parameters"
        fi
    done

    # At level 2 the start dialog is there but out of sight while Presetup runs.
    make_setup "$WORK/shown.exe" "Presetup=\"$(w "$WORK/rec dir/recorder.exe")\" shown" "$WORK/app"
    rm -rf "$WORK/rec-dest" "$WORK/record.txt"
    watched_run "$WORK/shown.exe" -s2 "-d$(w "$WORK/rec-dest")"
    expect_code 0 "level 2 with Presetup"
    expect_screen dialog "level 2 with Presetup"
    wait_records 1
    windows=$(tr -d '\r' <"$WORK/record.txt" | sed -n 's/^windows=//p')
    case $windows in
        0/0 | "") fail "Presetup found no window of the installer ($windows)" ;;
        0/*) pass "the start dialog was hidden while Presetup ran" ;;
        *) fail "a window of the installer was visible while Presetup ran ($windows)" ;;
    esac
else
    fail "no recorder program built"
fi

# Delete before the extraction: masks match the entries' own names, folders go with their
# contents, and what does not match stays.
dest="$WORK/del-dest"
mkdir -p "$dest/oldfolder/inner"
for f in old.log OTHER.LOG keep.txt x.html oldfolder/inner/deep.txt; do printf 'old\n' >"$dest/$f"; done
chmod a-w "$dest/OTHER.LOG"
silent_case none "Delete with masks" "$WORK" "$dest" 'Silent=1
Delete=*.log
Delete=oldfolder
Delete=*.htm' "-d$(w "$dest")"
for gone in old.log OTHER.LOG oldfolder; do
    if [ -e "$dest/$gone" ]; then fail "Delete left $gone"; else pass "Delete removed $gone"; fi
done
for kept in keep.txt x.html; do
    if [ -e "$dest/$kept" ]; then pass "Delete kept $kept"; else fail "Delete removed $kept"; fi
done

# Shortcuts of each kind land in the Wine user's profile folders (folders of the prefix, not
# links to the Linux home folder: lib.sh).
profile="$C_DRIVE/users/$(id -un)"
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu"
# Wine spells the startup folder StartUp; Windows names are not case-sensitive.
startup=$(find "$menu/Programs" -maxdepth 1 -iname startup | head -n 1)
silent_case none "Shortcuts" "$WORK" "$WORK/sc-dest" 'Silent=1
Shortcut=P,readme.txt,Velkor UI Test,The readme,Readme P
Shortcut=S,app.dat,Velkor UI Test\Two Levels,,Data S
Shortcut=T,sub\nested.txt,,,Nested T
Shortcut=D,readme.txt,,,Readme D.LNK' "-d$(w "$WORK/sc-dest")"
for link in "$menu/Programs/Velkor UI Test/Readme P.lnk" "$menu/Velkor UI Test/Two Levels/Data S.lnk" \
    "$startup/Nested T.lnk" "$profile/Desktop/Readme D.LNK"; do
    if [ -s "$link" ]; then pass "shortcut ${link#"$profile"/}"; else fail "no shortcut ${link#"$profile"/}"; fi
done
if ls "$profile/Desktop" | grep -qi '\.lnk\.lnk$'; then fail "a .LNK name got a second extension"; fi

finish_test
