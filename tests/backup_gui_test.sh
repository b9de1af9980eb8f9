#!/usr/bin/env bash
# The Setup page's backup and restore in the real program under Xvfb,
# against a simulated amplifier in another process, driven as a user would:
# "Back up amplifier..." into a new folder (the progress bar and Cancel show
# while it runs), then "Restore amplifier..." from it, cancelled half way:
# the amplifier holds its live state as before. Screenshots stay in
# $TZV_SHOTS when set.
set -u
app="$1"
tzvctl="$2"
source "$(dirname "$0")/xvfb_common.sh"
start_simulator "$tzvctl"
shot() { import -window "$main" "$shots/backup-$1.png"; }
# Whether the panel shows its progress bar and Cancel (a run goes).
running() { control "backup progress" > /dev/null && control "backup cancel" > /dev/null; }

"$tzvctl" defaults | sed -e 's#^/channel/1/delay .*#/channel/1/delay fi   4.25 0#' > "$work/live.tzv"
check "the amplifier takes its live state" 'amp push "$work/live.tzv"'
connect_program "$app"
check "the Setup page in front" 'waitfor "[ \"\$(shown_page)\" = Setup ]"'

clickon backup
check "Back up asks for a new folder" 'choose_file "Back up the amplifier into a new folder" "$work/stage" backup-chooser'
check "... and warns that the sound changes" 'waitfor "box_title \"Back up amplifier\" > /dev/null"'
import -window root "$shots/backup-warning.png"
answer "Back up amplifier" Return
check "the progress bar and Cancel while it runs" 'waitfor running && waitfor "[ -s \"$work/stage/preset-03.tzv\" ]"'
shot running
check "the result says where the files are" 'waitfor "[ -s \"$work/stage/amplifier.json\" ] && box_title \"Back up amplifier\" > /dev/null"'
import -window root "$shots/backup-done.png"
answer "Back up amplifier" Return
check "the buttons are back" 'waitfor "! running && control backup > /dev/null && control restore > /dev/null"'
check "22 files, complete" '[ "$(ls "$work/stage" | wc -l)" -eq 22 ] && grep -q "\"complete\": true" "$work/stage/amplifier.json"'
check "the live state as it was" 'amp pull "$work/after.tzv" && grep -q "^/channel/1/delay fi   4.25 0" "$work/after.tzv"'

# A restore, cancelled while it runs.
clickon restore
check "Restore asks for the backup" 'choose_file "Choose the amplifier.json of a backup" "$work/stage/amplifier.json" restore-chooser'
# Cancel is clicked as soon as it shows: the restore takes a moment only.
check "Restore asks first" 'box_focused "Restore amplifier" > /dev/null && xdotool key Return'
check "the restore runs" 'waitfor running'
clickon "backup cancel"
shot restoring
check "cancelled: said so" 'waitfor "box_title \"Restore amplifier\" > /dev/null"'
import -window root "$shots/backup-cancelled.png"
answer "Restore amplifier" Return
check "the live state is back" 'amp pull "$work/after.tzv" && grep -q "^/channel/1/delay fi   4.25 0" "$work/after.tzv"'
check "closing ends the process" 'close_main'
echo "backup window: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
