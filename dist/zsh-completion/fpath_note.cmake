# Run at the end of an install: when zsh does not look in the folder the completion went to (an
# install into ~/.local or /usr/local; Debian's zsh looks in /usr/share/zsh/vendor-completions
# alone), says the line that makes it look there. quelm_zsh_folder is set by the install.
find_program(quelm_zsh zsh)
if(quelm_zsh)
  execute_process(COMMAND "${quelm_zsh}" -fc "print -rl -- \$fpath" OUTPUT_VARIABLE quelm_fpath
                  RESULT_VARIABLE quelm_zsh_status)
  string(REPLACE "\n" ";" quelm_fpath "${quelm_fpath}")
  list(FIND quelm_fpath "${quelm_zsh_folder}" quelm_zsh_found)
  if(quelm_zsh_status EQUAL 0 AND quelm_zsh_found EQUAL -1)
    message(STATUS "For zsh to complete quelm and quelm-decode, add this line to ~/.zshrc before "
                   "compinit: fpath=(${quelm_zsh_folder} \$fpath)")
  endif()
endif()
