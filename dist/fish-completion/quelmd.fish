# fish completion for quelmd: its options, one a line (a new option is a new line here).
complete -c quelmd -f
complete -c quelmd -n '__fish_use_subcommand' -a 'play status library schedule'
complete -c quelmd -l state-dir -x -a '(__fish_complete_directories)' -d 'Where sign.db and the token live'
complete -c quelmd -l bind -x -d 'The address to answer on'
complete -c quelmd -l port -x -d 'The port'
complete -c quelmd -l output-device -x -d 'Play through this sound output'
complete -c quelmd -l level -x -d "The sound output's level in dB"
complete -c quelmd -l wav-folder -x -a '(__fish_complete_directories)' -d 'Write each transfer to a WAV file there'
complete -c quelmd -l confirm -x -d 'Record this input while playing and decode it'
complete -c quelmd -l tls-cert -r -F -d 'Serve HTTPS with this certificate'
complete -c quelmd -l tls-key -r -F -d 'The key of the certificate'
complete -c quelmd -l web -x -a '(__fish_complete_directories)' -d 'Serve the web edition from this folder'
complete -c quelmd -l mqtt -x -d 'Take plays from this MQTT broker too'
complete -c quelmd -l sign -x -d "The sign's name on the broker"
complete -c quelmd -l mqtt-groups -x -d 'The groups whose plays the sign takes'
complete -c quelmd -l mqtt-credentials -r -F -d 'The broker login (mode 0600)'
complete -c quelmd -l mqtt-ca -r -F -d 'The CA the broker is checked against'
complete -c quelmd -l mqtt-insecure -d "Do not check the broker's certificate"
complete -c quelmd -l mqtt-prefix -x -d "The topics' prefix"
complete -c quelmd -l mqtt-discovery-prefix -x -d "Home Assistant's discovery prefix"
complete -c quelmd -l no-mqtt-discovery -d 'Do not announce the sign to Home Assistant'
complete -c quelmd -l mqtt-keepalive -x -d 'Seconds between checks of an idle connection'
complete -c quelmd -l url -x -d 'Where the service answers'
complete -c quelmd -l token-file -r -F -d 'The token to send'
complete -c quelmd -l text -x -d 'Play this text'
complete -c quelmd -l font -x -a '1 2 3 4 5 6' -d 'The font of the text'
complete -c quelmd -l catch-up -d 'Play a missed run late'
complete -c quelmd -s h -l help -d 'Show the help and exit'
complete -c quelmd -l version -d 'Show the version and exit'
