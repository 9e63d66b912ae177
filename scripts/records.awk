# Prints the event records a Wine debug log holds, one a line:
#   TYPE<TAB>EVENT_ID<TAB>TEXT   (type and ID in decimal, text unescaped)
# The log must come from WINEDEBUG=-all,+pid,+eventlog,fixme+advapi: each
# record is a "fixme:advapi:ReportEventW (...)" line with the type, category
# and ID, and a following "eventlog:ReportEventW L"text"" line of the same
# process and thread. Wine escapes the text: \" and \\ are read back here,
# other characters beyond ASCII stay as Wine writes them (\XXXX).
# Columns asked for go first, so that TYPE, ID and TEXT are always the last:
#   -v with_times=1       the time, from Wine's +timestamp channel ("SECONDS.MS:"
#                         at the start of each line)
#   -v with_categories=1  the record's category, in decimal
# Usage: awk [-v with_times=1] [-v with_categories=1] -f records.awk LOG
function hex(text,    i, value) {
    sub(/^0x/, "", text)
    value = 0
    for (i = 1; i <= length(text); i++)
        value = value * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
    return value
}
{
    stamp = ""
    if (match($0, /^[0-9]+\.[0-9]+:/)) {
        stamp = substr($0, 1, RLENGTH - 1)
        $0 = substr($0, RLENGTH + 1)
    }
}
/:fixme:advapi:ReportEventW \(/ {
    split($0, head, ":fixme:")
    key = head[1]
    args = substr($0, index($0, "(") + 1)
    split(args, field, ",")
    type[key] = hex(field[2])
    category[key] = hex(field[3])
    id[key] = hex(field[4])
    next
}
/:eventlog:ReportEventW L"/ {
    n = split($0, part, ":")
    key = part[1] ":" part[2]
    if (!(key in type)) next
    text = substr($0, index($0, "L\"") + 2)
    sub(/"$/, "", text)
    gsub(/\\\\/, "\001", text)
    gsub(/\\"/, "\"", text)
    gsub(/\001/, "\\", text)
    if (with_times == 1) printf "%s\t", stamp
    if (with_categories == 1) printf "%d\t", category[key]
    printf "%d\t%d\t%s\n", type[key], id[key], text
    delete type[key]
}
