# One build step of assetproc_convert(): runs the converter on one input and makes sure that a
# failed conversion leaves none of the step's outputs behind.
#
#   sh AssetProcStep.sh LOG N OUTPUT1 ... OUTPUTN CONVERTER ARGUMENT...
#
# The converter runs with the ARGUMENTs (the input last); its standard output and error are kept
# in LOG.out and LOG.err, its log in LOG unless ASSETPROC_LOG is set already. Success is exit
# code 0 with every OUTPUT present (the converter's standard error, if any, is shown);
# otherwise every OUTPUT is removed and the step fails with what the converter printed and logged.
log=$1
count=$2
shift 2
nl='
'
outputs=
while [ "$count" -gt 0 ]; do
    outputs=$outputs$1$nl
    count=$((count - 1))
    shift
done
for input in "$@"; do :; done

# Shell built-ins only, apart from the converter: a step costs little more than the conversion.
# LOG's folder is made when the build is configured.
own_log=0
if [ -z "${ASSETPROC_LOG+set}" ]; then
    : >"$log"
    ASSETPROC_LOG=$log
    export ASSETPROC_LOG
    own_log=1
fi
"$@" >"$log.out" 2>"$log.err"
result=$?

missing=
IFS=$nl
for o in $outputs; do
    [ -e "$o" ] || missing="$missing $o"
done
unset IFS
if [ "$result" -eq 0 ] && [ -z "$missing" ]; then
    if [ -s "$log.err" ]; then cat "$log.err" >&2; fi
    exit 0
fi

# Never the input itself: the converter refuses an output that would replace its input, and
# that refusal must not cost the input.
IFS=$nl
for o in $outputs; do [ "$o" -ef "$input" ] || rm -f "$o"; done
unset IFS
{
    if [ "$result" -eq 0 ]; then
        echo "assetproc did not write$missing for $input"
    else
        echo "assetproc failed on $input (exit code $result)"
    fi
    echo "  command: $*"
    # Indented, and a line end after a last line that has none.
    [ -s "$log.out" ] && { echo "  standard output:"; sed -e 's/^/    /' -e '$a\' "$log.out"; }
    [ -s "$log.err" ] && { echo "  standard error:"; sed -e 's/^/    /' -e '$a\' "$log.err"; }
    [ "$own_log" = 1 ] && [ -s "$log" ] && { echo "  log ($log):"; sed -e 's/^/    /' -e '$a\' "$log"; }
    echo "  the outputs of this step were removed"
} >&2
exit 1
