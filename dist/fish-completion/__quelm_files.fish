# For the completion of quelm and quelm-decode: folders, and the files whose names end in one of
# the given suffixes (in any case), that complete the current word.
function __quelm_files
    set -l suffixes (string join '|' (string escape --style=regex -- $argv))
    for candidate in (complete -C "__fish_command_without_completions "(commandline -ct))
        set -l name (string split -f1 \t -- $candidate)
        string match -qri -- "(/|$suffixes)\$" $name; and echo $candidate
    end
end
