#show in/1.
