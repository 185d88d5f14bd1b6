# fish completion for marvolettiskand-cli: its options, and folders after -C and --directory.
complete -c marvolettiskand-cli -f
complete -c marvolettiskand-cli -s C -l directory -x -a '(__fish_complete_directories (commandline -ct))' -d 'Work in DIR'
complete -c marvolettiskand-cli -s m -l mask -x -d 'Mask list, as the filter field of the window'
complete -c marvolettiskand-cli -s l -l lowercase -d 'Convert the new names to lower case'
complete -c marvolettiskand-cli -s n -l dry-run -d 'Show what would happen; change nothing'
complete -c marvolettiskand-cli -s v -l verbose -d 'Print each rename as it is done'
complete -c marvolettiskand-cli -s 0 -l null -d 'With -n or -v: print OLD NUL NEW NUL per name'
complete -c marvolettiskand-cli -l undo -d 'Put back the last batch done in DIR'
complete -c marvolettiskand-cli -l no-journal -d 'Write no journal for this batch'
complete -c marvolettiskand-cli -s h -l help -d 'Display the help and exit'
complete -c marvolettiskand-cli -s V -l version -d 'Output version information and exit'
