# fish completion for quelm: its options, one a line (a new option is a new line here).
complete -c quelm -l headless -d 'Run without a window or audio device, driven by a key script'
complete -c quelm -l keys -r -F -a - -d 'A key script (- reads standard input)'
complete -c quelm -l load -x -a '(__quelm_files .quelm .png)' -d 'Start with a message file or a PNG picture'
complete -c quelm -l insert -x -a '(__quelm_files .png)' -d 'Put a PNG picture in at the cursor'
complete -c quelm -l save -x -a '(__quelm_files .quelm)' -d 'At the end, write the message to a message file'
complete -c quelm -l screenshot -x -a '(__quelm_files .png)' -d 'At the end, the page on display as a PNG'
complete -c quelm -l wav -x -a '(__quelm_files .wav)' -d 'Record what the sound card played'
complete -c quelm -l trace -r -F -d 'The events of the run, one a line'
complete -c quelm -l sign-picture -x -a '(__quelm_files .png)' -d 'At the end, the message as the sign shows it'
complete -c quelm -l animate -d 'The sign picture as an animated PNG of the 12 screens'
complete -c quelm -l play -d 'Play every transfer through the audio output in real time'
complete -c quelm -l sound-card -x -a '0x220 0x240 0x260 0x280 none' -d "The sound card's base port, or none"
complete -c quelm -l data-segment -x -a 0x1000 -d "Where the editor's data area lies"
complete -c quelm -l scale -x -a '(seq 1 16)' -d 'Whole-number scale of the picture'
complete -c quelm -l no-aspect -d 'Square pixels instead of the 4:3 shape'
complete -c quelm -l fullscreen -d 'Start in full screen'
complete -c quelm -l insert-text -x -d 'Draw text in a BDF font and put it in at the cursor'
complete -c quelm -l font-file -x -a '(__quelm_files .bdf)' -d 'The BDF font --insert-text draws in'
complete -c quelm -l font-rows -x -a 0-6 -d "The font's rows FIRST-LAST on the sign"
complete -c quelm -l export-font -x -a '1 2 3 4 5 6' -d 'Write font N as a BDF font to FILE.bdf and exit'
complete -c quelm -l font-sheet -x -a '(__quelm_files .png)' -d 'Write every glyph of the six fonts as a PNG and exit'
complete -c quelm -l help -d 'Show the help and exit'
complete -c quelm -l version -d 'Show the version and exit'
# The message file the window edits (with --export-font, the BDF file it writes).
complete -c quelm -f
complete -c quelm -f -a '(__quelm_files .quelm .bdf)'
