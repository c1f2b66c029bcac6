# bash completion for gleanwright-cli: its options, a file or folder after
# those that take one, the sources after --source.
_gleanwright_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        -o|--output|--cookies)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --download)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --source)
            COMPREPLY=($(compgen -W "pages api web" -- "$cur"))
            return ;;
        -j|--jobs)
            COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur"))
            return ;;
        --page-timeout|--tag|--since|--until)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-h --help --version -o --output -q --quiet --media --original --new --no-reblogs --reblogs-only --since --until --api --source --tag --cookies --page-timeout -j --jobs --download" -- "$cur"))
    fi
}
complete -o filenames -F _gleanwright_cli gleanwright-cli
