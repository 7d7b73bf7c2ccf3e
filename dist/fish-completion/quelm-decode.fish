# fish completion for quelm-decode: its options, one a line (a new option is a new line here).
complete -c quelm-decode -l json -d 'Print JSON'
complete -c quelm-decode -l channel -x -a '1 2' -d 'Decode channel N'
complete -c quelm-decode -l listen -d 'Decode an audio input live'
complete -c quelm-decode -l wait-for-input -d 'Wait for a lost audio input to come back'
complete -c quelm-decode -l device -x -a '(quelm-decode --list-devices 2>/dev/null)' -d 'The audio input to listen to'
complete -c quelm-decode -l list-devices -d 'Print the names of the audio inputs and exit'
complete -c quelm-decode -l save -x -a '(__quelm_files .quelm)' -d 'Write what was received as a message file'
complete -c quelm-decode -l sign-picture -x -a '(__quelm_files .png)' -d 'Draw what was received as the sign shows it'
complete -c quelm-decode -l plot -x -a '(__quelm_files .png)' -d 'Draw the signal: blocks, envelope and spectrogram'
complete -c quelm-decode -l animate -d 'The sign picture as an animated PNG of the 12 screens'
complete -c quelm-decode -s h -l help -d 'Show the help and exit'
complete -c quelm-decode -l version -d 'Show the version and exit'
# Recordings: the formats libsndfile reads, and no other file.
complete -c quelm-decode -f
complete -c quelm-decode -f -a '(__quelm_files .wav .flac .aif .aiff .aifc .au .snd .caf .w64 .rf64 .ogg .oga .opus .mp3 .voc)'
