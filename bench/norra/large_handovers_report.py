def report(args, log):
    pass
