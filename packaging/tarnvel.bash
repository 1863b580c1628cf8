# Bash completion for tarnvel: the commands, each command's options, and the values that
# an option takes (folders, files, formats, encodings).

_tarnvel() {
    local cur prev words cword
    _init_completion || return

    local commands="write list check diff verify"
    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case "$word" in
            write | list | check | diff | verify | help)
                command=$word
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands help --help --version" -- "$cur"))
        return
    fi
    # tarnvel help COMMAND is tarnvel COMMAND --help.
    if [[ $command == help ]]; then
        [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    case "$prev" in
        -o | --output)
            _filedir -d
            return
            ;;
        --settings)
            _filedir ini
            return
            ;;
        --exclude-from | --cache)
            _filedir
            return
            ;;
        --format)
            if [[ $command == list || $command == diff ]]; then
                COMPREPLY=($(compgen -W "table csv json" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "text json" -- "$cur"))
            fi
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W "UTF-8 GBK GB18030 BIG5 SHIFT_JIS EUC-KR CP1252 936 950 932 949 1252" -- "$cur"))
            return
            ;;
        -u | --url | -j | --jobs | --wait | --exclude | --connect-timeout | --stall-timeout)
            return
            ;;
    esac

    local options
    case "$command" in
        write)
            options="-o --output -u --url --settings --encoding -j --jobs -q --quiet -v --verbose --progress --no-progress --wait --allow-empty --lossy --dry-run --format --exclude --exclude-from --cache -h --help"
            ;;
        check)
            options="-o --output -u --url --settings --encoding -j --jobs -q --quiet -v --verbose --progress --no-progress --exclude --exclude-from --format -h --help"
            ;;
        list)
            options="--format -j --jobs -q --quiet -v --verbose --progress --no-progress --exclude --exclude-from --cache -h --help"
            ;;
        diff)
            options="--format --encoding -q --quiet -h --help"
            ;;
        verify)
            options="-j --jobs --quick -o --output --encoding -q --quiet --progress --no-progress --insecure --connect-timeout --stall-timeout --format -h --help"
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command != verify ]]; then
        _filedir -d
    fi
}
complete -F _tarnvel tarnvel
